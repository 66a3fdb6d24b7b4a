<?xml version="1.0"?>
<!-- The choices of a reference field: the listed field of every row of its list module. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:param name="hrefname" select="''"/>
  <xsl:param name="hrefvalue" select="''"/>
  <xsl:param name="hreflistcond" select="''"/>
  <xsl:output method="xml" omit-xml-declaration="yes"/>
  <xsl:template match="/">
    <List name="{$hrefname}">
      <xsl:for-each select="/Database/Entries/*/Body/Entry/Field[@name=$hrefvalue]">
        <Option><xsl:value-of select="."/></Option>
      </xsl:for-each>
    </List>
  </xsl:template>
</xsl:stylesheet>

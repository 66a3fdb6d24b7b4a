<?xml version="1.0"?>
<!-- The controller reboot request from the controller variables as read: the node id
     copied, then the administrative state 3 (the controller alone, type 'masteronly')
     or the global reboot (type 'all'). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" omit-xml-declaration="yes" encoding="UTF-8"/>
  <xsl:param name="type" select="'masteronly'"/>
  <xsl:variable name="b" select="/Database/Entries/*[1]/Body"/>
  <xsl:template match="/">
    <Form name="wnc_vars" action="update"><Body>
      <Field name="NodeId"><xsl:value-of select="$b/Field[@name='NodeId']"/></Field>
      <xsl:choose>
        <xsl:when test="$type = 'all'"><Field name="GlobalReboot">1</Field></xsl:when>
        <xsl:otherwise><Field name="AdministrativeState">3</Field></xsl:otherwise>
      </xsl:choose>
    </Body></Form>
  </xsl:template>
</xsl:stylesheet>

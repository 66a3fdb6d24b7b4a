<?xml version="1.0"?>
<!-- The form of a bulk edit: the selected rows as read, then one input per field that
     every row receives; an input is sent only once its box is ticked. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:param name="start" select="'false'"/>
  <xsl:param name="tabstart" select="'false'"/>
  <xsl:param name="startentry" select="'false'"/>
  <xsl:variable name="t" select="/Database/Entries/*[1]"/>
  <xsl:variable name="cols" select="$t/Header/Field[not(@edittype='hidden')]"/>
  <xsl:template match="/">
    <div id="bulkform" data-start="{$start}" data-tabstart="{$tabstart}" data-startentry="{$startentry}">
      <table id="rows" border="1">
        <tr><xsl:for-each select="$cols"><th><xsl:value-of select="@name"/></th></xsl:for-each></tr>
        <xsl:for-each select="$t/Body/Entry">
          <xsl:variable name="e" select="."/>
          <tr class="row"><xsl:for-each select="$cols"><xsl:variable name="n" select="@name"/>
            <td><xsl:value-of select="$e/Field[@name=$n]"/></td></xsl:for-each></tr>
        </xsl:for-each>
      </table>
      <table id="values">
        <xsl:for-each select="$cols[not(@keyfield='true')]">
          <tr><td><input type="checkbox" onclick="this.form.elements['{@name}'].disabled=!this.checked"/></td>
            <td><xsl:value-of select="@name"/></td>
            <td><input type="text" name="{@name}" value="" disabled="disabled"/></td></tr>
        </xsl:for-each>
      </table>
    </div>
  </xsl:template>
</xsl:stylesheet>
